# Packs the web build output into the executable's asset table.
# Appends to LIRVAT_GENERATED_SOURCES and LIRVAT_GENERATED_DEPENDS.
if(NOT EXISTS "${LIRVAT_WEB_DIST}/index.html")
  message(FATAL_ERROR
    "The web build output is missing: ${LIRVAT_WEB_DIST}/index.html not found.\n"
    "Build the web interface first: cd web && npx vite build "
    "(scripts/build does this before CMake), or point LIRVAT_WEB_DIST at its output.")
endif()

set(LIRVAT_ASSET_QUALITY 11 CACHE STRING "Brotli quality (0-11) of the embedded web assets")

# Shared by the packer and the run-time table (key hash, perfect hash, compression).
set(_pack_shared "${CMAKE_SOURCE_DIR}/tools/asset_pack.cpp")
add_executable(lirvat_pack_assets "${CMAKE_SOURCE_DIR}/tools/pack_assets.cpp" "${_pack_shared}")
target_link_libraries(lirvat_pack_assets PRIVATE PkgConfig::LIRVAT_TOOLS Threads::Threads)

# A file added or removed in the output re-runs the configure step; a changed
# file re-runs the packer through the dependency list.
file(GLOB_RECURSE _dist_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${LIRVAT_WEB_DIST}/*")

set(_assets_prefix "${GENERATED_DIR}/web_assets")
add_custom_command(
  OUTPUT "${_assets_prefix}.cpp" "${_assets_prefix}.bin"
  COMMAND lirvat_pack_assets "${LIRVAT_WEB_DIST}" "${_assets_prefix}" ${LIRVAT_ASSET_QUALITY}
  DEPENDS lirvat_pack_assets ${_dist_files}
  COMMENT "Packing the web build output"
  VERBATIM)

# The blob goes in through the assembler so the compiler never sees its bytes.
file(WRITE "${GENERATED_DIR}/web_assets.S.tmp" "\
    .section .rodata.lirvat_web_assets,\"a\"
    .balign 16
    .global lirvat_web_assets_blob
    .type lirvat_web_assets_blob, @object
lirvat_web_assets_blob:
    .incbin \"${_assets_prefix}.bin\"
    .size lirvat_web_assets_blob, . - lirvat_web_assets_blob
    .section .note.GNU-stack,\"\",@progbits
")
file(COPY_FILE "${GENERATED_DIR}/web_assets.S.tmp" "${GENERATED_DIR}/web_assets.S" ONLY_IF_DIFFERENT)
set_source_files_properties("${GENERATED_DIR}/web_assets.S" PROPERTIES OBJECT_DEPENDS "${_assets_prefix}.bin")

list(APPEND LIRVAT_GENERATED_SOURCES
  "${_assets_prefix}.cpp" "${GENERATED_DIR}/web_assets.S" "${_pack_shared}")
