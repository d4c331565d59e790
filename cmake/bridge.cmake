# Compiles the capability file of the window main into the executable.
# Appends to LIRVAT_GENERATED_SOURCES.
set(LIRVAT_CAPABILITY_FILE "${CMAKE_SOURCE_DIR}/configuration/capabilities/main-window.json")
file(READ "${LIRVAT_CAPABILITY_FILE}" _capability_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LIRVAT_CAPABILITY_FILE}")

# A broken file stops the build here rather than the application at start.
foreach(_path "identifier" "windows" "local" "permissions" "scopes;fs;allow" "scopes;fs;deny" "scopes;http;allow"
        "scopes;opener;allow")
  string(JSON _unused ERROR_VARIABLE _err GET "${_capability_json}" ${_path})
  if(_err)
    message(FATAL_ERROR "capability file ${LIRVAT_CAPABILITY_FILE}: ${_err}")
  endif()
endforeach()
if(_capability_json MATCHES "\\)lirvat_caps\"")
  message(FATAL_ERROR "capability file holds the raw-string delimiter")
endif()

file(CONFIGURE OUTPUT "${GENERATED_DIR}/capabilities_data.cpp" CONTENT
"// Generated from configuration/capabilities/main-window.json.
namespace shell {
extern const char* const kCapabilityFile;
const char* const kCapabilityFile = R\"lirvat_caps(\${_capability_json})lirvat_caps\";
}  // namespace shell
")
list(APPEND LIRVAT_GENERATED_SOURCES "${GENERATED_DIR}/capabilities_data.cpp")
