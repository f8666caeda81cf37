#include "vm/vm_validation.h"

#include <algorithm>

namespace vellmoor::host_api {

namespace {

bool is_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}

bool is_valid_vm_name(std::string_view name)
{
    return name.size() >= 2 && name.size() <= 64 && std::all_of(name.begin(), name.end(), is_name_char);
}

bool is_valid_snapshot_name(std::string_view name)
{
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), is_name_char);
}

bool is_valid_login_user(std::string_view user)
{
    if (user.size() < 2 || user.size() > 32 || !(user[0] >= 'a' && user[0] <= 'z'))
        return false;
    return std::all_of(user.begin() + 1, user.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool has_control_characters(std::string_view text, std::string_view allowed)
{
    return std::any_of(text.begin(), text.end(), [&](char c) {
        auto b = static_cast<unsigned char>(c);
        return (b < 0x20 || b == 0x7f) && allowed.find(c) == std::string_view::npos;
    });
}

std::string image_path_problem(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return "image_path must be an absolute path";
    if (has_control_characters(path))
        return "image_path contains control characters";
    if (!path.ends_with(".qcow2") && !path.ends_with(".raw") && !path.ends_with(".img"))
        return "image_path must end in .qcow2, .raw or .img";
    return {};
}

std::string notes_problem(std::string_view title, std::string_view description)
{
    if (title.size() > 200 || has_control_characters(title))
        return "title must be one line of at most 200 characters";
    if (description.size() > 4000 || has_control_characters(description, "\n\r\t"))
        return "description must be text of at most 4000 characters";
    return {};
}

}
