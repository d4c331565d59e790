#pragma once
// Semantic versions as the update feed writes them, with the ordering the
// updater uses to decide whether an offered release is newer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace shell::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers
};

// Strict "MAJOR.MINOR.PATCH[-pre][+build]".
app_lib::Result<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive. Numbers first; then the pre-release part (a
// pre-release ranks below its release); then the build metadata, compared the
// same way except that a version without it ranks below one with it.
int compare_semver(const SemVer& a, const SemVer& b);

std::string to_string(const SemVer& v);

}  // namespace shell::updater
