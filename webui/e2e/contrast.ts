import type { Locator, Page } from "@playwright/test";

/** The lowest contrast ratio found for one element, with what was compared. */
export interface Measured {
  what: string;
  ratio: number;
  /** The text size allows 3:1 (large text) or the element is an icon. */
  large: boolean;
}

/**
 * Runs in the page: installs `window.__contrast`, which measures contrast the
 * way the eye meets it. The background is resolved up the tree at a few points
 * of the element (background colours, linear gradients evaluated where the
 * element sits, and group opacity), and the foreground is laid over it.
 */
function installContrast() {
  type RGBA = [number, number, number, number];
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true })!;

  // The canvas parses every CSS colour syntax the computed style can hold.
  const parse = (css: string): RGBA => {
    if (!css || css === "none" || css === "transparent") return [0, 0, 0, 0];
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "#000";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = (fg: RGBA, bg: RGBA): RGBA => {
    const a = fg[3] + bg[3] * (1 - fg[3]);
    if (a === 0) return [0, 0, 0, 0];
    const c = (i: number) => (fg[i] * fg[3] + bg[i] * bg[3] * (1 - fg[3])) / a;
    return [c(0), c(1), c(2), a];
  };
  const mix = (a: RGBA, b: RGBA, t: number): RGBA => [0, 1, 2, 3].map((i) => a[i] + (b[i] - a[i]) * t) as RGBA;
  const channel = (v: number) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const luminance = (c: RGBA) => 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
  const ratio = (a: RGBA, b: RGBA) => {
    const [x, y] = [luminance(a), luminance(b)];
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  };

  /** Splits at top-level commas. */
  const split = (s: string) => {
    const parts: string[] = [];
    let depth = 0;
    let start = 0;
    for (let i = 0; i < s.length; i++) {
      if (s[i] === "(") depth++;
      else if (s[i] === ")") depth--;
      else if (s[i] === "," && depth === 0) {
        parts.push(s.slice(start, i).trim());
        start = i + 1;
      }
    }
    parts.push(s.slice(start).trim());
    return parts;
  };
  const sides: Record<string, number> = { top: 0, right: 90, bottom: 180, left: 270 };

  /** The colour of each linear gradient of `el` at the point (x, y) of the viewport. */
  const gradientsAt = (el: Element, x: number, y: number): RGBA[] => {
    const image = getComputedStyle(el).backgroundImage;
    if (!image || image === "none") return [];
    const rect = el.getBoundingClientRect();
    const layers: RGBA[] = [];
    const re = /linear-gradient\(/g;
    let m: RegExpExecArray | null;
    while ((m = re.exec(image))) {
      let depth = 1;
      let i = m.index + m[0].length;
      for (; i < image.length && depth > 0; i++) {
        if (image[i] === "(") depth++;
        else if (image[i] === ")") depth--;
      }
      const args = split(image.slice(m.index + m[0].length, i - 1));
      let angle = 180;
      const head = args[0].replace(/\s+in\s+\w+.*$/, "");
      if (/deg$/.test(head)) {
        angle = parseFloat(head);
        args.shift();
      } else if (head.startsWith("to ")) {
        const words = head.slice(3).split(/\s+/).map((w) => sides[w]);
        angle = words.length === 1 ? words[0] : words.includes(0) ? (words.includes(90) ? 45 : 315) : words.includes(90) ? 135 : 225;
        args.shift();
      } else if (/^in\s/.test(args[0])) {
        args.shift();
      }
      const stops = args.map((a) => {
        const pm = /^(.*?)(?:\s+(-?[\d.]+)%)?$/.exec(a)!;
        return { colour: parse(pm[1]), at: pm[2] === undefined ? NaN : parseFloat(pm[2]) / 100 };
      });
      stops.forEach((s, k) => {
        if (Number.isNaN(s.at)) s.at = stops.length === 1 ? 0 : k / (stops.length - 1);
      });
      const rad = (angle * Math.PI) / 180;
      const dx = Math.sin(rad);
      const dy = -Math.cos(rad);
      const length = Math.abs(rect.width * dx) + Math.abs(rect.height * dy);
      const cx = rect.left + rect.width / 2;
      const cy = rect.top + rect.height / 2;
      const t = ((x - cx) * dx + (y - cy) * dy) / length + 0.5;
      let colour = stops[0].colour;
      if (t >= stops[stops.length - 1].at) colour = stops[stops.length - 1].colour;
      else
        for (let k = 0; k + 1 < stops.length; k++) {
          const [a, b] = [stops[k], stops[k + 1]];
          if (t >= a.at && t <= b.at) {
            // Interpolated premultiplied, as the browser does.
            const u = b.at === a.at ? 0 : (t - a.at) / (b.at - a.at);
            const pa: RGBA = [a.colour[0] * a.colour[3], a.colour[1] * a.colour[3], a.colour[2] * a.colour[3], a.colour[3]];
            const pb: RGBA = [b.colour[0] * b.colour[3], b.colour[1] * b.colour[3], b.colour[2] * b.colour[3], b.colour[3]];
            const p = mix(pa, pb, u);
            colour = p[3] === 0 ? [0, 0, 0, 0] : [p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]];
            break;
          }
        }
      layers.push(colour);
    }
    // The first gradient listed is painted on top.
    return layers.reverse();
  };

  const chainOf = (el: Element) => {
    const chain: Element[] = [];
    for (let e: Element | null = el; e; e = e.parentElement) chain.unshift(e);
    return chain;
  };

  /** What the eye sees at (x, y): the element's background, and `fg` painted by it. */
  const seen = (chain: Element[], x: number, y: number, fg: RGBA | null): RGBA => {
    const paint = (i: number, below: RGBA): RGBA => {
      if (i === chain.length) return fg ? over(fg, below) : below;
      const e = chain[i];
      const cs = getComputedStyle(e);
      let c = below;
      if (!(e instanceof SVGElement)) {
        c = over(parse(cs.backgroundColor), c);
        for (const g of gradientsAt(e, x, y)) c = over(g, c);
      }
      const inner = paint(i + 1, c);
      const opacity = parseFloat(cs.opacity);
      return opacity < 1 ? mix(below, inner, opacity) : inner;
    };
    return paint(0, [255, 255, 255, 1]);
  };

  const points = (el: Element) => {
    const r = el.getBoundingClientRect();
    const inset = Math.min(2, r.width / 4, r.height / 4);
    return [
      [r.left + r.width / 2, r.top + r.height / 2],
      [r.left + inset, r.top + inset],
      [r.right - inset, r.top + inset],
      [r.left + inset, r.bottom - inset],
      [r.right - inset, r.bottom - inset],
    ];
  };

  /** Text (or a white-on-colour icon square) against what lies under it. */
  const text = (el: Element) => {
    const fg = parse(getComputedStyle(el).color);
    const chain = chainOf(el);
    return Math.min(...points(el).map(([x, y]) => ratio(seen(chain, x, y, fg), seen(chain, x, y, null))));
  };

  /** A letter badge: its letter's fill against its square's fill. */
  const badge = (svg: Element) => {
    const letter = parse(getComputedStyle(svg.querySelector("text")!).fill);
    const square = parse(getComputedStyle(svg.querySelector("rect")!).fill);
    const chain = chainOf(svg);
    return Math.min(
      ...points(svg).map(([x, y]) => {
        const behind = over(square, seen(chain, x, y, null));
        return ratio(over(letter, behind), behind);
      }),
    );
  };

  /** A shape's outline against what lies around the shape. */
  const outline = (shape: Element) => {
    const cs = getComputedStyle(shape);
    const stroke = parse(cs.stroke);
    stroke[3] *= parseFloat(cs.strokeOpacity || "1");
    const chain = chainOf(shape.closest("svg")!);
    return Math.min(
      ...points(shape).map(([x, y]) => {
        const around = seen(chain, x, y, null);
        return ratio(over(stroke, around), around);
      }),
    );
  };

  const large = (el: Element) => {
    const cs = getComputedStyle(el);
    const px = parseFloat(cs.fontSize);
    return px >= 24 || (px >= 18.66 && parseInt(cs.fontWeight, 10) >= 700);
  };

  /** Elements that paint text of their own, visible on screen. */
  const texts = (root: Element) =>
    [root, ...root.querySelectorAll("*")].filter((e) => {
      if (e instanceof SVGElement) return false;
      const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== "");
      if (!own) return false;
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility === "visible";
    });

  (window as unknown as { __contrast: unknown }).__contrast = { text, badge, outline, large, texts };
}

type Api = {
  text: (e: Element) => number;
  outline: (e: Element) => number;
  badge: (e: Element) => number;
  large: (e: Element) => boolean;
  texts: (e: Element) => Element[];
};

export async function installContrastProbe(page: Page): Promise<void> {
  await page.evaluate(installContrast);
}

/** Every visible text inside `scope`, each with its lowest contrast. */
export function measureTexts(scope: Locator, label: string): Promise<Measured[]> {
  return scope.evaluate((root, label) => {
    const c = (window as unknown as { __contrast: Api }).__contrast;
    return c.texts(root).map((e) => ({
      what: `${label}: "${(e.textContent ?? "").trim().slice(0, 40)}" <${e.tagName.toLowerCase()}>`,
      ratio: Math.round(c.text(e) * 100) / 100,
      large: c.large(e),
    }));
  }, label);
}

/** Letter badges and icon squares inside `scope`: icons, so 3:1 suffices. */
export function measureBadges(scope: Locator, label: string): Promise<Measured[]> {
  return scope.evaluate((root, label) => {
    const c = (window as unknown as { __contrast: Api }).__contrast;
    const letters = [...root.querySelectorAll("svg[role=img]")].filter((s) => s.querySelector("text"));
    // The cloud providers' squares are their own marks, kept in their brand colours.
    const marks = ["Amazon Web Services", "DigitalOcean"];
    const squares = [...root.querySelectorAll("span[role=img]")].filter(
      (s) => getComputedStyle(s).backgroundColor !== "rgba(0, 0, 0, 0)" && !marks.includes(s.getAttribute("aria-label") ?? ""),
    );
    return [
      ...letters.map((e) => ({ what: `${label}: badge ${e.getAttribute("aria-label")}`, ratio: Math.round(c.badge(e) * 100) / 100, large: true })),
      ...squares.map((e) => ({ what: `${label}: icon ${e.getAttribute("aria-label")}`, ratio: Math.round(c.text(e) * 100) / 100, large: true })),
    ];
  }, label);
}

/** The contrast of a shape's outline with its surroundings. */
export function measureOutline(shape: Locator): Promise<number> {
  return shape.evaluate((e) => (window as unknown as { __contrast: Api }).__contrast.outline(e));
}

/** The measurements below what their size asks for: 4.5:1 for text, 3:1 for large text and icons. */
export const failing = (all: Measured[]) => all.filter((m) => m.ratio < (m.large ? 3 : 4.5));
