#pragma once

#include <QString>

// Whether the desktop's panel, where the tray shows the status item, is dark. The item's
// picture has to stand out from that panel, whatever the colours of the application's own
// windows.
class PanelTheme {
public:
    // The desktop's colour scheme as the settings portal gives it ("color-scheme" of
    // "org.freedesktop.appearance"), or Unknown when no portal answers.
    enum class ColourScheme { Unknown = -1, NoPreference = 0, Dark = 1, Light = 2 };

    // GNOME's top bar is dark in either colour scheme; other desktops draw their panel in the
    // colour scheme the user chose. With nothing known the panel counts as dark, as most
    // desktops ship it; the white picture carries a dark rim, so it reads on a light one too.
    static bool isDark(const QString& currentDesktop, ColourScheme scheme);

    // The running desktop's answer: XDG_CURRENT_DESKTOP and the portal's colour scheme, which
    // is asked again at most once a minute (the status item asks on every spool poll).
    static bool isDark();

    // Asks the settings portal on the session bus (bounded wait).
    static ColourScheme portalColourScheme();

    // Forgets the remembered answer, so the next isDark() asks again.
    static void forgetForTesting();
};
