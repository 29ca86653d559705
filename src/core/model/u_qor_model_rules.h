#pragma once

// Customer-specific behaviour of this part of the model, in one place.
struct TqorModelRules {
    // Customers whose elements never turn stale by themselves.
    static bool NeverStale(int customer_id) { return customer_id == 144 || customer_id == 161 || customer_id == 523; }
    // Customers whose module lists its elements by index_id.
    static bool ElementsByIndexId(int customer_id) { return customer_id == 144 || customer_id == 161; }
    // Customer whose object names carry the place number.
    static bool NameWithPlaceNumber(int customer_id) { return customer_id == 48; }
    // Customer whose blast freezer run ends when the lid opens (value2 = 1)
    // after the run's end, and whose run-up text is the short one.
    static bool FreezerEndsWithLid(int customer_id) { return customer_id == 49; }
    static bool FreezerShortRunUpText(int customer_id) { return customer_id == 49; }
};
