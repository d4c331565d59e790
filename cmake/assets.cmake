# Packs the web build output into the executable's asset table.
# Appends to LIRVAT_GENERATED_SOURCES and LIRVAT_GENERATED_DEPENDS.
