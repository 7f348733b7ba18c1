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
    // The one bundle is ~900 KB by design (the editor and its languages); no split is wanted.
    chunkSizeWarningLimit: 1500,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        // The single style sheet is named after the entry like the script, not "style".
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./tests/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // Every test waits for the state it needs; the bound is only for a machine under load,
    // where a test over a whole editor can take several seconds.
    testTimeout: 30_000,
  },
});
