import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';

const MARKER = /<!--\s*inline-css:([^>]*?)-->/g;

/**
 * Replaces `<!-- inline-css: a.css b.css -->` in a page with one <style> block
 * holding those files, so a page shows its base colours and tokens before any
 * script or style sheet has loaded. Paths are relative to the project root.
 */
export function inlineStyles(root: string): Plugin {
  return {
    name: 'kestrune-inline-styles',
    transformIndexHtml(html) {
      return html.replace(MARKER, (_match, list: string) => {
        const css = list
          .trim()
          .split(/\s+/)
          .map((file) => readFileSync(resolve(root, file), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '').trim())
          .join('\n');
        return `<style>\n${css}\n</style>`;
      });
    },
  };
}
