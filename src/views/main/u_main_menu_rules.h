#pragma once
// Customer rules of the main window's menu, named for what each one means.
// (Kept in one place so the views' rule table can take them over whole.)

struct TqorMainMenuRules {
    // "Výběr dat dle PKJ" and "Box status".
    static bool PkjAndBoxStatus(int customer_id) { return customer_id == 161; }
    // "Protokol o přepravě".
    static bool TransportProtocol(int customer_id) { return customer_id == 161; }
    // "Report alarmu boxů" and "Kontrola objektů".
    static bool BoxReports(int customer_id)
    {
        return customer_id == 144 || customer_id == 161 || customer_id == 241;
    }
    // The menu reduced to what the logged-in user's rights allow.
    static bool ReducedMenu(int customer_id) { return customer_id == 144; }
    // The two Karsolit tools and the logo of the right panel.
    static bool KarsolitTools(int customer_id) { return customer_id >= 700; }
};
