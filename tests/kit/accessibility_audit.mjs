// axe-core's audit of a page and of each frame in it (the program's), run
// in the frame itself: the rules a page's accessibility is checked with
// elsewhere (Lighthouse runs them), applied to what the browser shows.

import fs from "node:fs";
import { createRequire } from "node:module";

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// What axe-core finds wrong in `page` and its frames: one entry for each
// rule broken, as "frame: rule (the elements)" (the page's own frame is
// "page"). Empty when it finds nothing.
export async function accessibilityProblems(page) {
  const problems = [];
  for (const frame of page.frames()) {
    const where = frame === page.mainFrame() ? "page" : `frame ${frame.name() || frame.url()}`;
    await frame.evaluate(axeSource);
    const violations = await frame.evaluate(async () => {
      const { violations } = await window.axe.run(document, { iframes: false });
      return violations.map(({ id, nodes }) => `${id} (${nodes.map(node => node.target.join(" ")).join(", ")})`);
    });
    problems.push(...violations.map(violation => `${where}: ${violation}`));
  }
  return problems;
}
