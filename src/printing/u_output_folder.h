#pragma once
// The folder the program writes its documents into (protocol PDFs under
// "PDF/", freezer protocols under "doc/"): the user's documents folder +
// "Tavrin/", with a trailing "/". One place, so every writer agrees.

#include <QString>

QString ProgramOutputFolder();

// A text usable as one path component: "/", "\" and ".." replaced by "_",
// so a customer id or a document number never leaves its folder.
QString SafePathComponent(const QString& text);
