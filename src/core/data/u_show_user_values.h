#pragma once
// Which lines of object data the views show: the main data module holds the
// operator's choice and the object tiles draw by it. All false at start.

struct RShowUserValues {
    bool object_sn = false, object_id = false, alarm_limit = false, crash_limit = false, name_long = false,
         room_name = false, room_number = false, socket_number = false, manufacturer = false, model = false,
         serial_number = false, inventory_number = false;
};
