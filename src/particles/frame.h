// The display callback: draws every particle, then advances it, then asks
// for the next frame. One call is one step of the animation.
#pragma once

void onDisplay();
