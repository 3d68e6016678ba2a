// The program's entry and the patch run over the application manager's data.
#pragma once

#include <cstdint>

inline constexpr uint16_t APP_UNCLOSEABLE = 0x0010;
inline constexpr int APP_RECORD_SIZE = 115;
inline constexpr int APP_NAME_SIZE = 105;
inline constexpr long APP_HEADER_SIZE = 4;
inline constexpr const char* APPMGR_PATH = "C:\\_DAT\\APPMGR.DAT";

#pragma pack(push, 1)
struct AppRecord {
    uint8_t reserved1[6];
    uint16_t flags;
    uint8_t reserved2[2];
    char name[APP_NAME_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(AppRecord) == APP_RECORD_SIZE);

void patch_run();
// The whole program: start, patch run, stop. Never returns.
[[noreturn]] void zebfix_main();
