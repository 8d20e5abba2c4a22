#pragma once
// Two changes this layer makes to a version's resolved library list: the authlib release
// that breaks sign-in is swapped for a working one, and the LWJGL libraries can be forced
// to another version fetched from Maven Central.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/event.hpp"
#include "core/sha1.hpp"

namespace qls::moj {

// The broken authlib and what replaces it.
inline constexpr std::string_view broken_authlib = "com.mojang:authlib:2.1.28";
inline constexpr std::string_view fixed_authlib_version = "2.2.30";
inline constexpr std::uint32_t fixed_authlib_size = 87497;
inline constexpr std::string_view fixed_authlib_sha1 = "d6e677199aa6b19c4a9a2e725034149eb3e746f8";

// Group of the libraries the LWJGL fix rewrites, and the natives classifier it adds.
inline constexpr std::string_view lwjgl_group = "org.lwjgl";
inline constexpr std::string_view lwjgl_natives_classifier = "natives-linux";

// Replaces the first library whose coordinate is exactly the broken authlib by the fixed
// one, downloaded from the vendor's library repository; whether one was replaced.
bool fix_broken_authlib(std::vector<base::LoadedLibrary>& libraries);

// Whether an LWJGL version can be forced: "3.2.3", or "3." followed by a decimal number
// above 2 (optionally followed by "." and anything).
bool lwjgl_version_accepted(std::string_view version);

// Rewrites every org.lwjgl jar to `version` (classified ones are dropped, one natives jar is
// appended per artifact kept) and points them all at Maven Central without size or SHA-1.
// The version must have passed lwjgl_version_accepted.
void force_lwjgl(std::vector<base::LoadedLibrary>& libraries, std::string_view version);

}  // namespace qls::moj
