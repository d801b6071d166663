// The picture checks: a frame read back from the canvas, what it shows of
// the flame by the kit's settings, and how two frames differ.

import { settings } from "./settings.mjs";

// A frame as RGB, top row first.
export class Frame {
  constructor(width, height, rgb) {
    Object.assign(this, { width, height, rgb });
  }
  at(x, y) {
    const i = (y * this.width + x) * 3;
    return [this.rgb[i], this.rgb[i + 1], this.rgb[i + 2]];
  }
  lit(x, y) {
    const i = (y * this.width + x) * 3;
    return this.rgb[i] || this.rgb[i + 1] || this.rgb[i + 2];
  }
}

// What a frame of the flame shows, by the kit's settings: its white-hot
// core, how much of what is lit is dim (the soft edge the texture gives every
// particle; plain squares add up to flat, bright areas), the lit area's
// bounds, and dark corners.
export function viewFlame(frame) {
  const { coreBlue, dimBelow, cornerSize } = settings.flameView;
  const view = { corePixels: 0, coreX: 0, coreY: 0, litPixels: 0, dimPixels: 0,
                 left: frame.width, right: -1, top: frame.height, bottom: -1 };
  for (let y = 0; y < frame.height; ++y)
    for (let x = 0; x < frame.width; ++x) {
      if (!frame.lit(x, y)) continue;
      const [r, g, b] = frame.at(x, y);
      ++view.litPixels;
      if (r < dimBelow && g < dimBelow && b < dimBelow) ++view.dimPixels;
      if (r === 255 && g === 255 && b >= coreBlue) {
        ++view.corePixels;
        view.coreX += x;
        view.coreY += y;
      }
      view.left = Math.min(view.left, x);
      view.right = Math.max(view.right, x);
      view.top = Math.min(view.top, y);
      view.bottom = Math.max(view.bottom, y);
    }
  if (view.corePixels) {
    view.coreX /= view.corePixels;
    view.coreY /= view.corePixels;
  }
  view.dimShare = view.litPixels ? view.dimPixels / view.litPixels : 0;
  view.cornersDark = true;
  for (let y = 0; y < cornerSize; ++y)
    for (let x = 0; x < cornerSize; ++x)
      for (const [cx, cy] of [[x, y], [frame.width - 1 - x, y], [x, frame.height - 1 - y],
                              [frame.width - 1 - x, frame.height - 1 - y]])
        if (frame.lit(cx, cy)) view.cornersDark = false;
  return view;
}

// Of the lit pixels, more than this share are dim with the texture on.
export const softEdgeShare = settings.flameView.softEdgeShare;

// The flame stands over the emitter once the first generation has burnt
// out: its core below the middle of a canvas `width` wide, the corners dark.
export function flameStands(view, width = 640) {
  const { standingCorePixels, standingCoreBelowY, standingCoreOffCentre } = settings.flameView;
  return view.cornersDark && view.corePixels > standingCorePixels && view.coreY > standingCoreBelowY &&
         Math.abs(view.coreX - (width - 1) / 2) < standingCoreOffCentre;
}

// How many pixels of two frames of one size differ.
export function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) ++count;
  return count;
}
