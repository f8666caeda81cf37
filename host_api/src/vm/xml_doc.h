#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api::xml {

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocDeleter>;

// Parses without network access and without expanding entities, so that a
// document can never pull in files or URLs.
Doc parse(std::string_view text);
Doc new_document(const char* root_name);

std::string serialize(xmlNode*);
std::string serialize(const Doc&);

std::string_view local_name(const xmlNode*);
std::vector<xmlNode*> children(xmlNode* parent, std::string_view name = {});
xmlNode* child(xmlNode* parent, std::string_view name);
std::string text(const xmlNode*);
std::string attribute(const xmlNode*, const char* name);

// Finds or creates the child; its text is replaced (escaped by libxml2).
xmlNode* set_child_text(xmlNode* parent, const char* name, std::string_view value);
xmlNode* add_child(xmlNode* parent, const char* name, std::string_view value = {});
void set_attribute(xmlNode*, const char* name, std::string_view value);
void remove_children(xmlNode* parent, std::string_view name);
void remove(xmlNode*);

}
