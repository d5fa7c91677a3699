// GET /<code>+: a link's page, readable without script, and the page of a
// code that is not there.
#pragma once

#include <string>

#include "link_figures.h"

std::string RenderInfoPage(const LinkFigures& figures);

// Sent with status 404.
std::string RenderNotFoundPage();
