#pragma once

// The program's version, as --version, the About panel and an export's Software tag show it.
// The build reads its project version from this line.
inline constexpr char kProgramVersion[] = "0.1.0";
