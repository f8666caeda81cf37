#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// 2 to 64 of [A-Za-z0-9._-]: a libvirt domain name and a hostname at once.
bool is_valid_vm_name(std::string_view);
// 1 to 64 of [A-Za-z0-9._-].
bool is_valid_snapshot_name(std::string_view);
// A lower-case letter, then 1 to 31 of [a-z0-9_-].
bool is_valid_login_user(std::string_view);
enum class TextShape {
    OneLine,
    MultiLine, // line breaks and tabs allowed
};

// A free-text field: the API's text rule (core/text_rules.h), then its
// size in bytes. Empty when it fits, otherwise the reason, naming the field:
// "title holds a control character (U+0000)", "role must be text of at
// most 4000 characters".
std::string text_field_problem(std::string_view field, std::string_view text, TextShape, std::size_t max_bytes);

// A domain's title is one line of at most 200 characters; its description
// is text of at most 4000. Empty when both fit, otherwise the reason.
std::string notes_problem(std::string_view title, std::string_view description);

// The import form's rule, without touching the file system: absolute and
// ending in .qcow2, .raw or .img (case-sensitive). Empty when valid,
// otherwise the reason.
std::string image_path_problem(std::string_view path);

}
