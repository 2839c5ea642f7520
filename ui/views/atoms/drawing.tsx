// One of our own drawings (an SVG file of the page's assets) put in the page as it is.
import type { JSX } from 'preact';

/** A one-colour drawing made to take the current text colour: its black becomes `currentColor`. */
export function tinted(svg: string): string {
  return svg.replace(/(fill|stroke)="#000(?:000)?"/g, '$1="currentColor"');
}

interface DrawingProps {
  svg: string;
  class?: string;
  style?: JSX.CSSProperties;
}

// The drawings are assets built into the page, never text from outside it. The file's own line
// breaks are left out, or they would count as the text of the row holding the drawing.
export function Drawing({ svg, class: className, style }: DrawingProps): JSX.Element {
  return <span class={className ? `drawing ${className}` : 'drawing'} style={style} aria-hidden="true" dangerouslySetInnerHTML={{ __html: svg.trim() }} />;
}
