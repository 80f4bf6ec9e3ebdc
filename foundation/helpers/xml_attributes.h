#pragma once
// Attribute readers for the rule library's XML elements.

#include <string>

class TiXmlElement;

// 0 without an element; else the attribute's decimal value as the C runtime's atoi reads it (leading blanks, a
// sign, digits up to the first other character, clamped to the int range), a missing attribute counting as "0".
int GetXmlIntAttribute(const char* attributeName, const TiXmlElement* element);
// The attribute's UTF-8 text by way of the ANSI code page (characters it lacks become '?'); empty without an
// element or attribute.
void GetXmlTextAttribute(const char* attributeName, std::wstring& text, const TiXmlElement* element);
