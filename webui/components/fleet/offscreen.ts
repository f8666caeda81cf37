/**
 * A tile of a long list: the browser skips its layout and paint while it is
 * far off screen, so hundreds of tiles cost what the visible ones cost. What
 * a tile draws outside its box is clipped, so focus rings sit inside it.
 */
export const OFFSCREEN_SKIPPED = "[content-visibility:auto] [contain-intrinsic-size:auto_86px]";
