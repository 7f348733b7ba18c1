import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// One HTML file, one style sheet, one script bundle and the favicon, all with relative
// addresses, so the native shell can serve them from its embedded table under any origin.
export default defineConfig({
  plugins: [react()],
  base: "./",
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    rolldownOptions: { output: { codeSplitting: false } },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./tests/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
});
