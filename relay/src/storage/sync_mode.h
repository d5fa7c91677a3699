// How hard the store works to keep an answered link through a crash.
#pragma once

enum class SyncMode {
  Full,    // every answered link is on disk: survives a power cut too
  Normal,  // survives a crash of the relay; a power cut may drop the last links
};
