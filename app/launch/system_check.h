#pragma once

#include <string_view>

#include "app/base/prompt_port.h"

// The running system's version as the check reads it: the kernel release's first two numbers;
// -1 each when it cannot be read.
struct SystemVersion {
  int major = -1;
  int minor = -1;
};

// "6.1.0-13-amd64" gives 6 and 1; text without two leading numbers gives -1 and -1.
SystemVersion parseSystemVersion(std::string_view release);

// The running kernel's version, read once per process.
SystemVersion runningSystemVersion();

// The oldest kernel the application runs on: the oldest that Debian 12's C library starts on.
inline constexpr SystemVersion kOldestSupportedSystem{3, 2};

bool systemSupported(SystemVersion version);

// The critical alert of an unsupported system; the application ends after it.
PromptAlert systemNotSupportedAlert();

// Before launching completes: true when the system is supported; otherwise the alert has been
// shown and the application must end.
bool checkSystemAtLaunch(SystemVersion version, PromptPort& prompt);
