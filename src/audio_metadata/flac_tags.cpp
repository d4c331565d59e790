/*
 * Sets three Vorbis comment fields of a FLAC file through libFLAC's metadata chain.
 * write_flac_tags reads the metadata blocks into the chain, finds or adds the comment block,
 * changes it in memory and writes the chain back as the last step. A failure before that step
 * leaves the file as it was. The chain owns its blocks, so the pointer from comment_block is good
 * only while the chain lives.
 */
#include <FLAC/metadata.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "audio_metadata/audio_metadata.hpp"

namespace audio_metadata {
namespace {

using Chain = std::unique_ptr<FLAC__Metadata_Chain, decltype(&FLAC__metadata_chain_delete)>;
using Iterator = std::unique_ptr<FLAC__Metadata_Iterator, decltype(&FLAC__metadata_iterator_delete)>;

// Call it once, right after the failed step: asking for the status also resets it to OK.
std::string chain_error(FLAC__Metadata_Chain* chain) {
  return FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)];
}

// The Vorbis comment block of the chain, added after STREAMINFO when missing.
FLAC__StreamMetadata* comment_block(FLAC__Metadata_Chain* chain) {
  Iterator it(FLAC__metadata_iterator_new(), FLAC__metadata_iterator_delete);
  if (!it) return nullptr;
  FLAC__metadata_iterator_init(it.get(), chain);
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
      return FLAC__metadata_iterator_get_block(it.get());
  } while (FLAC__metadata_iterator_next(it.get()));
  // The search ended on the last block, so the iterator goes back to the first one, STREAMINFO,
  // which must stay in front.
  FLAC__metadata_iterator_init(it.get(), chain);
  FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (block == nullptr) return nullptr;
  if (!FLAC__metadata_iterator_insert_block_after(it.get(), block)) {
    // The chain takes ownership only when the insertion succeeds; after a failure the block still
    // has to be freed here.
    FLAC__metadata_object_delete(block);
    return nullptr;
  }
  return block;
}

// Drops every value of the field, then adds the one given (bytes as they are).
bool set_field(FLAC__StreamMetadata* block, const char* name, const std::string& value) {
  // The answer is the number of entries removed, so 0 just means the field was not there; only a
  // negative value is a failure.
  if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, name) < 0) return false;
  std::string entry = std::string(name) + "=" + value;
  FLAC__StreamMetadata_VorbisComment_Entry field;
  field.length = static_cast<FLAC__uint32>(entry.size());
  field.entry = reinterpret_cast<FLAC__byte*>(entry.data());
  // The last argument makes libFLAC copy the bytes, which is needed because entry is freed on
  // return.
  return FLAC__metadata_object_vorbiscomment_append_comment(block, field, true);
}

}  // namespace

app_lib::Status write_flac_tags(const std::string& path, const std::string& title, const std::string& artist,
                                const std::string& comment) {
  Chain chain(FLAC__metadata_chain_new(), FLAC__metadata_chain_delete);
  if (!chain) return app_lib::fail("libFLAC read failed: FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR");
  if (!FLAC__metadata_chain_read(chain.get(), path.c_str()))
    return app_lib::fail("libFLAC read failed: " + chain_error(chain.get()));
  FLAC__StreamMetadata* block = comment_block(chain.get());
  if (block == nullptr || !set_field(block, "TITLE", title) || !set_field(block, "ARTIST", artist) ||
      !set_field(block, "COMMENT", comment))
    return app_lib::fail("libFLAC write failed: FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR");
  // When the tags outgrow the padding, libFLAC writes a new file and renames
  // it over this one, which needs only the folder's rights.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return app_lib::fail(std::string("libFLAC write failed: ") +
                         FLAC__Metadata_ChainStatusString[FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE]);
  // Merges the padding into one block at the end, where the write below can use it. If the
  // comments grow by 100 bytes and 4096 bytes of padding are there, 3996 remain and the audio does
  // not move.
  FLAC__metadata_chain_sort_padding(chain.get());
  if (!FLAC__metadata_chain_write(chain.get(), true, false))
    return app_lib::fail("libFLAC write failed: " + chain_error(chain.get()));
  return app_lib::success();
}

}  // namespace audio_metadata
