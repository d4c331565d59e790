#pragma once
// Deployment settings compiled in from configuration/settings.json.
#include <string_view>

namespace shell {

struct Settings {
  std::string_view identifier;        // reverse-domain application identifier
  std::string_view api_base_url;      // the service's REST API base
  std::string_view site_url;          // the service's public web site
  std::string_view updater_pubkey;    // base64 of the minisign public key file
  std::string_view support_email;
};

const Settings& compiled_settings();

}  // namespace shell
