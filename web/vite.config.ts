// Build of the single-page UI. The program embeds web/dist and serves it under
// /static/, so every asset address starts with that base.
import { defineConfig } from 'vite';
import { fileURLToPath, URL } from 'node:url';
import vue from '@vitejs/plugin-vue';
import Components from 'unplugin-vue-components/vite';
import { ArcoResolver } from 'unplugin-vue-components/resolvers';

export default defineConfig({
  base: '/static/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  plugins: [
    vue(),
    // Component-library parts used in templates are imported where they are
    // used, with their own style sheets, so only what the pages use is bundled.
    Components({
      dts: false,
      resolvers: [ArcoResolver({ sideEffect: true, resolveIcons: false })],
    }),
  ],
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    chunkSizeWarningLimit: 1500,
  },
  server: {
    proxy: {
      '/api': 'http://127.0.0.1:8080',
      '/app_gen': 'http://127.0.0.1:8080',
    },
  },
});
