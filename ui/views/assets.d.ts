// An imported drawing is the text of its SVG file, put in the page as it is (views/atoms/drawing.tsx).
declare module '*.svg' {
  const svg: string;
  export default svg;
}

// An imported font file is its address in the built page.
declare module '*.woff2' {
  const url: string;
  export default url;
}
