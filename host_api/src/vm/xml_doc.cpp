#include "vm/xml_doc.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

namespace vellmoor::host_api::xml {

namespace {

const xmlChar* u(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

}

Doc parse(std::string_view text)
{
    return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS));
}

Doc new_document(const char* root_name)
{
    Doc doc(xmlNewDoc(u("1.0")));
    xmlDocSetRootElement(doc.get(), xmlNewNode(nullptr, u(root_name)));
    return doc;
}

std::string serialize(xmlNode* node)
{
    xmlBuffer* buffer = xmlBufferCreate();
    xmlSaveCtxt* ctxt = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
    xmlSaveTree(ctxt, node);
    xmlSaveClose(ctxt);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

std::string serialize(const Doc& doc)
{
    return serialize(xmlDocGetRootElement(doc.get()));
}

std::string_view local_name(const xmlNode* node)
{
    return node && node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view {};
}

std::vector<xmlNode*> children(xmlNode* parent, std::string_view name)
{
    std::vector<xmlNode*> out;
    if (!parent)
        return out;
    for (xmlNode* n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && (name.empty() || local_name(n) == name))
            out.push_back(n);
    return out;
}

xmlNode* child(xmlNode* parent, std::string_view name)
{
    if (!parent)
        return nullptr;
    for (xmlNode* n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && local_name(n) == name)
            return n;
    return nullptr;
}

std::string text(const xmlNode* node)
{
    if (!node)
        return {};
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

std::string attribute(const xmlNode* node, const char* name)
{
    if (!node)
        return {};
    xmlChar* value = xmlGetProp(node, u(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

xmlNode* set_child_text(xmlNode* parent, const char* name, std::string_view value)
{
    xmlNode* node = child(parent, name);
    if (!node)
        return add_child(parent, name, value);
    // Content is stored unescaped; libxml2 escapes it when serialising.
    xmlNodeSetContent(node, nullptr);
    if (!value.empty())
        xmlNodeAddContent(node, u(std::string(value).c_str()));
    return node;
}

xmlNode* add_child(xmlNode* parent, const char* name, std::string_view value)
{
    xmlNode* node = xmlNewChild(parent, parent->ns, u(name), nullptr);
    if (!value.empty())
        xmlNodeAddContent(node, u(std::string(value).c_str()));
    return node;
}

void set_attribute(xmlNode* node, const char* name, std::string_view value)
{
    xmlSetProp(node, u(name), u(std::string(value).c_str()));
}

void remove_children(xmlNode* parent, std::string_view name)
{
    for (xmlNode* n : children(parent, name))
        remove(n);
}

void remove(xmlNode* node)
{
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

}
