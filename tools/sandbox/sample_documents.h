#pragma once

#include "seed.h"

#include <filesystem>
#include <string>

// Writes the document's PDF into the folder (generated from its page groups,
// or copied from the seed's file) and returns its path.
std::filesystem::path writeSamplePdf(const SeedDocument& document, const std::filesystem::path& folder);

// A small PNG cover in a colour of its own for the index.
std::string coverPng(int index);
