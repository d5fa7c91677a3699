// The API address of a plain-text shortener, written as a template such as
// "https://example.org/create.php?format=simple&url={url}".
#pragma once

#include <string>
#include <string_view>

// `text` with every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~)
// percent-encoded, fit to stand as one query value.
std::string EncodeQueryValue(std::string_view text);

// Whether `urlTemplate` has a {secret} to fill in.
bool NeedsSecret(std::string_view urlTemplate);

// `urlTemplate` with each {url} and {secret} replaced by the encoded value.
std::string ExpandTemplate(std::string_view urlTemplate, std::string_view address, std::string_view secret);
