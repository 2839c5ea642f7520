// esbuild (and vitest) turn an imported image into the address of its file.
declare module '*.svg' {
  const url: string;
  export default url;
}
