#include "kit/skin/skin_archive.h"

// The zip packed from skin/themes at build time, linked in as read-only data.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global vz_skin_archive_begin\n"
    ".hidden vz_skin_archive_begin\n"
    "vz_skin_archive_begin:\n"
    ".incbin \"" VZ_SKIN_ARCHIVE_PATH "\"\n"
    ".global vz_skin_archive_end\n"
    ".hidden vz_skin_archive_end\n"
    "vz_skin_archive_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const std::uint8_t vz_skin_archive_begin[];
extern "C" const std::uint8_t vz_skin_archive_end[];

std::span<const std::uint8_t> EmbeddedSkinArchive() {
  return {vz_skin_archive_begin, static_cast<std::size_t>(vz_skin_archive_end - vz_skin_archive_begin)};
}
