#include "vm/vm_validation.h"

#include "core/text_rules.h"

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

std::string text_field_problem(std::string_view field, std::string_view text, TextShape shape, std::size_t max_bytes)
{
    std::string name(field);
    std::string size_rule = (shape == TextShape::OneLine ? " must be one line of at most " : " must be text of at most ") + std::to_string(max_bytes) + " characters";
    if (shape == TextShape::OneLine && text.find_first_of("\n\r") != std::string_view::npos)
        return name + size_rule;
    if (auto problem = text_problem(text, shape == TextShape::MultiLine ? LineBreaks::Allowed : LineBreaks::Refused))
        return name + " " + *problem;
    if (text.size() > max_bytes)
        return name + size_rule;
    return {};
}

std::string image_path_problem(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return "image_path must be an absolute path";
    if (auto problem = text_problem(path, LineBreaks::Refused))
        return "image_path " + *problem;
    if (!path.ends_with(".qcow2") && !path.ends_with(".raw") && !path.ends_with(".img"))
        return "image_path must end in .qcow2, .raw or .img";
    return {};
}

std::string notes_problem(std::string_view title, std::string_view description)
{
    if (auto problem = text_field_problem("title", title, TextShape::OneLine, 200); !problem.empty())
        return problem;
    return text_field_problem("description", description, TextShape::MultiLine, 4000);
}

}
