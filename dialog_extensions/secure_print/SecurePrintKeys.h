#pragma once

// Print-settings keys of the secure-print pane. The classic panel writes the first three as
// plain settings, which the filter turns into the secure-print PJL lines; the encrypted panel
// puts the same three names into one dictionary stored under kZESecurePrintKey.
inline constexpr const char* kZEJobTypeKey = "com.zepwork.print.SecurePrint.Type";
inline constexpr const char* kZESecurePrintJobName = "com.zepwork.print.SecurePrint.Name";
inline constexpr const char* kZESecurePrintJobPassword = "com.zepwork.print.SecurePrint.Password";
inline constexpr const char* kZESecurePrintKey = "com.zepwork.print.SecurePrint";
