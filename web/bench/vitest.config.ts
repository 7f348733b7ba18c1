import { defineConfig } from "vitest/config";

// On-demand benchmarks of the page, in a real browser or (where a file asks for it) in jsdom;
// never part of the test runs.
export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    environment: "node",
    include: ["bench/**/*.bench-run.ts"],
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
});
