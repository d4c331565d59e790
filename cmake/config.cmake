# Generates the compiled-in deployment settings from the settings file.
# Appends to LIRVAT_GENERATED_SOURCES.
file(READ "${LIRVAT_SETTINGS_FILE}" _settings_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LIRVAT_SETTINGS_FILE}")

function(_lirvat_setting out key)
  string(JSON _v GET "${_settings_json}" "${key}")
  # Emit as a raw string literal so any text survives unchanged.
  set(${out} "R\"lirvat(${_v})lirvat\"" PARENT_SCOPE)
endfunction()

foreach(_key identifier apiBaseUrl siteUrl updaterEndpoint updaterPubkey supportEmail)
  _lirvat_setting(LIRVAT_SETTING_${_key} ${_key})
endforeach()

configure_file("${CMAKE_SOURCE_DIR}/cmake/settings.cpp.in" "${GENERATED_DIR}/settings.cpp" @ONLY)
list(APPEND LIRVAT_GENERATED_SOURCES "${GENERATED_DIR}/settings.cpp")
