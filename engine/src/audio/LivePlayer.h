// The live audio player's lifetime, for the backend registry: installing a set closes it.
#pragma once

namespace zen {

void closeAudioPlayer();

} // namespace zen
