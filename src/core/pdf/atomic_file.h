#pragma once

#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <functional>
#include <string>

// Writes a file through a temporary file in its folder renamed into place, so
// that a reader never sees a partial file and a failure leaves the file as it
// was and no temporary file behind. A file replaced keeps its permissions; a
// new one gets the user's umask; a read-only one is refused. A symbolic link
// at the name is replaced by the file, never written through, unless it leads
// to a device, a pipe or a socket: those are written in place, as they cannot
// be replaced (-o /dev/stdout). `path` is as the system takes it; every
// failure is a PdfFailure "Cannot write PATH: WHY".
// (QSaveFile does the same where Qt is at hand; tavrel-pdf's page selection
// runs without Qt, and the PDFs of both go through this one writer.)
void writeFileAtomically(const std::string& path, const std::function<void(Pipeline& output)>& produce);
void writeFileAtomically(const std::string& path, const char* data, std::size_t size);
