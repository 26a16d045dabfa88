// A message base's records and texts as the JSON objects of memotool base
// list|show|export --json, for scripts: every field of the control record by its
// name, numbers as numbers, texts as the host's code page 437 read into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memotool/json_text.h"
#include "memotool/message_base_files.h"
#include "memotool/tool_run.h"

// The control record at INDEX (from 0): "record" (from 1) and "offset" in the control
// file, then every field in the record's order; "replies" is an array of three.
JsonObject record_json(const ToolRun& tool, const uint8_t* record, std::size_t index);
// Adds where the text lies ("text_file", "marker") and "text", the block's bytes as
// stored (CR LF line ends included); without a block, "text" is null and
// "text_problem" says why.
void add_message_text(JsonObject& object, const ToolRun& tool, const MessageText& text);
