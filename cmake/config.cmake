# Generates the compiled-in configuration: the deployment settings
# (configuration/settings.json) and the application configuration
# (configuration/app.json, whose "${name}" texts refer to a setting, or to
# "apiHost", the host of the API base URL).
# Appends to LIRVAT_GENERATED_SOURCES.
set(LIRVAT_APP_CONFIG_FILE "${CMAKE_SOURCE_DIR}/configuration/app.json" CACHE FILEPATH "Application configuration")
get_filename_component(_config_dir "${LIRVAT_APP_CONFIG_FILE}" DIRECTORY)
file(READ "${LIRVAT_SETTINGS_FILE}" _settings_json)
file(READ "${LIRVAT_APP_CONFIG_FILE}" _app_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LIRVAT_SETTINGS_FILE}" "${LIRVAT_APP_CONFIG_FILE}")

pkg_check_modules(LIRVAT_TOOLS REQUIRED IMPORTED_TARGET libbrotlienc libsodium libpng libmagic)

# A raw string literal, so any text survives unchanged.
function(_lirvat_cpp_text out text)
  set(${out} "R\"lirvat(${text})lirvat\"" PARENT_SCOPE)
endfunction()

function(_lirvat_setting out key)
  # The API's host (and port): it also serves the update feed.
  if(key STREQUAL "apiHost")
    _lirvat_setting(_base apiBaseUrl)
    if(NOT _base MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#@]*@)?([^/?#@]+)")
      message(FATAL_ERROR "${LIRVAT_SETTINGS_FILE}: apiBaseUrl has no host: ${_base}")
    endif()
    set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    return()
  endif()
  string(JSON _v ERROR_VARIABLE _err GET "${_settings_json}" "${key}")
  if(_err)
    message(FATAL_ERROR "${LIRVAT_SETTINGS_FILE}: ${_err}")
  endif()
  set(${out} "${_v}" PARENT_SCOPE)
endfunction()

# The value at a path of app.json, checked against the expected JSON type.
function(_lirvat_app_value out type)
  string(JSON _t ERROR_VARIABLE _err TYPE "${_app_json}" ${ARGN})
  if(_err)
    message(FATAL_ERROR "${LIRVAT_APP_CONFIG_FILE}: ${_err}")
  endif()
  if(NOT _t STREQUAL type AND NOT (type STREQUAL "STRING" AND _t STREQUAL "NULL"))
    string(JOIN "." _path ${ARGN})
    message(FATAL_ERROR "${LIRVAT_APP_CONFIG_FILE}: ${_path} must be ${type}, is ${_t}")
  endif()
  string(JSON _v GET "${_app_json}" ${ARGN})
  if(type STREQUAL "STRING")
    string(REGEX MATCHALL "\\$\\{[A-Za-z0-9_]+\\}" _refs "${_v}")
    foreach(_ref IN LISTS _refs)
      string(REGEX REPLACE "^\\$\\{(.*)\\}$" "\\1" _name "${_ref}")
      _lirvat_setting(_s "${_name}")
      string(REPLACE "${_ref}" "${_s}" _v "${_v}")
    endforeach()
    _lirvat_cpp_text(_v "${_v}")
  elseif(type STREQUAL "BOOLEAN")
    if(_v)
      set(_v true)
    else()
      set(_v false)
    endif()
  endif()
  set(${out} "${_v}" PARENT_SCOPE)
endfunction()

# A list of texts as a braced C++ initializer.
function(_lirvat_app_texts out)
  string(JSON _n LENGTH "${_app_json}" ${ARGN})
  set(_items "")
  if(_n GREATER 0)
    math(EXPR _last "${_n} - 1")
    foreach(_i RANGE ${_last})
      _lirvat_app_value(_v STRING ${ARGN} ${_i})
      string(APPEND _items "${_v}, ")
    endforeach()
  endif()
  set(${out} "{${_items}}" PARENT_SCOPE)
endfunction()

# Deployment settings.
foreach(_key identifier apiBaseUrl siteUrl updaterPubkey supportEmail)
  _lirvat_setting(_v ${_key})
  _lirvat_cpp_text(LIRVAT_SETTING_${_key} "${_v}")
endforeach()

# Identity, package, build and security.
foreach(_item productName version identifier)
  _lirvat_app_value(LIRVAT_APP_${_item} STRING ${_item})
endforeach()
foreach(_item name authors description)
  _lirvat_app_value(LIRVAT_APP_package_${_item} STRING package ${_item})
endforeach()
_lirvat_app_value(LIRVAT_APP_frontendDist STRING build frontendDist)
_lirvat_app_value(LIRVAT_APP_devUrl STRING build devUrl)
_lirvat_app_value(LIRVAT_APP_withGlobalApi BOOLEAN app withGlobalApi)
_lirvat_app_value(LIRVAT_APP_csp STRING app security csp)
_lirvat_app_value(LIRVAT_APP_freezePrototype BOOLEAN app security freezePrototype)
_lirvat_app_value(LIRVAT_APP_assetProtocol BOOLEAN app security assetProtocol)
_lirvat_app_texts(LIRVAT_APP_bundleIcons bundle icon)
_lirvat_app_texts(LIRVAT_APP_updaterEndpoints plugins updater endpoints)
_lirvat_app_value(LIRVAT_APP_updaterPubkey STRING plugins updater pubkey)

# The one window; the shell and every module find it by its label.
string(JSON _windows LENGTH "${_app_json}" app windows)
if(NOT _windows EQUAL 1)
  message(FATAL_ERROR "${LIRVAT_APP_CONFIG_FILE}: app.windows must hold exactly one window")
endif()
set(LIRVAT_APP_window "")
foreach(_field
    STRING:label:label STRING:url:url STRING:title:title
    NUMBER:width:width NUMBER:height:height NUMBER:minWidth:min_width NUMBER:minHeight:min_height
    THEME:theme:theme
    BOOLEAN:center:center BOOLEAN:resizable:resizable BOOLEAN:maximizable:maximizable
    BOOLEAN:minimizable:minimizable BOOLEAN:closable:closable BOOLEAN:focus:focus BOOLEAN:focusable:focusable
    BOOLEAN:visible:visible BOOLEAN:decorations:decorations BOOLEAN:shadow:shadow BOOLEAN:fullscreen:fullscreen
    BOOLEAN:maximized:maximized BOOLEAN:transparent:transparent BOOLEAN:alwaysOnTop:always_on_top
    BOOLEAN:alwaysOnBottom:always_on_bottom BOOLEAN:visibleOnAllWorkspaces:visible_on_all_workspaces
    BOOLEAN:contentProtected:content_protected BOOLEAN:skipTaskbar:skip_taskbar BOOLEAN:hiddenTitle:hidden_title
    BOOLEAN:incognito:incognito BOOLEAN:javascript:javascript BOOLEAN:zoomHotkeysEnabled:zoom_hotkeys_enabled
    BOOLEAN:browserExtensionsEnabled:browser_extensions_enabled BOOLEAN:allowLinkPreview:allow_link_preview
    BOOLEAN:dragDropEnabled:drag_drop_enabled)
  string(REPLACE ":" ";" _field "${_field}")
  list(GET _field 0 _type)
  list(GET _field 1 _json)
  list(GET _field 2 _cpp)
  if(_type STREQUAL "THEME")
    string(JSON _v GET "${_app_json}" app windows 0 ${_json})
    if(NOT _v MATCHES "^(Light|Dark)$")
      message(FATAL_ERROR "${LIRVAT_APP_CONFIG_FILE}: theme must be \"Light\" or \"Dark\"")
    endif()
    set(_v "Theme::${_v}")
  else()
    _lirvat_app_value(_v ${_type} app windows 0 ${_json})
  endif()
  string(APPEND LIRVAT_APP_window "\n          .${_cpp} = ${_v},")
endforeach()

configure_file("${CMAKE_SOURCE_DIR}/cmake/settings.cpp.in" "${GENERATED_DIR}/settings.cpp" @ONLY)
list(APPEND LIRVAT_GENERATED_SOURCES "${GENERATED_DIR}/settings.cpp")

# The default window icon, decoded from its PNG into RGBA bytes.
string(JSON _icon GET "${_app_json}" windowIcon)
add_executable(lirvat_icon_rgba "${CMAKE_SOURCE_DIR}/tools/icon_rgba.cpp")
target_link_libraries(lirvat_icon_rgba PRIVATE PkgConfig::LIRVAT_TOOLS)
add_custom_command(
  OUTPUT "${GENERATED_DIR}/window_icon.cpp"
  COMMAND lirvat_icon_rgba "${_config_dir}/${_icon}" "${GENERATED_DIR}/window_icon.cpp"
  DEPENDS lirvat_icon_rgba "${_config_dir}/${_icon}"
  COMMENT "Converting the window icon"
  VERBATIM)
list(APPEND LIRVAT_GENERATED_SOURCES "${GENERATED_DIR}/window_icon.cpp")
