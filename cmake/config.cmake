# Generates the compiled-in configuration from configuration/.
# Sets LIRVAT_GENERATED_SOURCES (appended) and LIRVAT_GENERATED_DEPENDS.
