#pragma once

#include "seed.h"

#include <filesystem>
#include <string>

// Writes the document's PDF into the folder (generated from its page groups,
// or copied from the seed's file) and returns its path.
std::filesystem::path writeSamplePdf(const SeedDocument& document, const std::filesystem::path& folder);

// Writes a large PDF of image pages (incompressible noise, so that it stays
// about `bytes` long on the wire too) at the target path. Written streaming:
// only one page's image is ever in memory.
void writeBulkPdf(const SeedDocument& document, const std::filesystem::path& target);

// Writes a new edition of a PDF: the same pages and outline, different bytes
// (its information dictionary names the edition).
void writeEdition(const std::filesystem::path& source, const std::filesystem::path& target,
                  const std::string& edition);

// A small PNG cover in a colour of its own for the index.
std::string coverPng(int index);
// A cover for any number, different for each number and each edition.
std::string numberedCoverPng(int number, int edition);
