#pragma once
// Whether the user's desktop asks applications for the dark theme. Linux desktops publish
// the choice through the freedesktop settings portal ("org.freedesktop.appearance"), which
// stands in for the theme setting of the system the program comes from. Callable before the
// application object exists (the start-up sequence asks it that early).

// True when the portal answers "color-scheme" 1 (prefer dark) and does not report high
// contrast ("contrast" 1); no session bus, no portal, no answer in time or any other value
// give false.
bool isDarkModeEnabled();
