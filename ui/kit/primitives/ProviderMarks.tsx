// The four provider marks, each one filled path in a 16 by 16 box in the current text colour,
// hidden from assistive technology.
import type { SVGProps } from "react";

const PATHS = {
  github: "M8 .5a7.5 7.5 0 0 0-2.37 14.62c.38.07.51-.16.51-.36v-1.3c-2.09.45-2.53-1-2.53-1-.34-.87-.83-1.1-.83-1.1-.68-.46.05-.45.05-.45.75.05 1.15.77 1.15.77.67 1.15 1.76.82 2.19.62.07-.49.26-.82.47-1-1.67-.19-3.42-.83-3.42-3.71 0-.82.29-1.49.77-2.01-.08-.19-.33-.95.07-1.99 0 0 .63-.2 2.06.77a7.1 7.1 0 0 1 3.76 0c1.43-.97 2.06-.77 2.06-.77.41 1.04.15 1.8.07 1.99.48.52.77 1.19.77 2.01 0 2.89-1.76 3.52-3.43 3.71.27.23.51.69.51 1.39v2.06c0 .2.13.44.52.36A7.5 7.5 0 0 0 8 .5Z",
  gitlab: "M8 15 10.9 6.1H5.1L8 15ZM8 15 5.1 6.1H1L8 15Zm-7-8.9-.9 2.7c-.08.25.01.52.22.67L8 15 1 6.1Zm0 0h4.1L3.3.7a.3.3 0 0 0-.57 0L1 6.1ZM8 15l2.9-8.9H15L8 15Zm7-8.9.9 2.7c.08.25-.01.52-.22.67L8 15l7-8.9Zm0 0h-4.1L12.7.7a.3.3 0 0 1 .57 0L15 6.1Z",
  bitbucket: "M.8 1a.5.5 0 0 0-.5.58l2.1 12.8c.05.32.33.56.66.56h9.9c.24 0 .45-.17.49-.41L15.7 1.58A.5.5 0 0 0 15.2 1H.8Zm8.9 9.2H6.4l-.9-4.6h5l-.8 4.6Z",
  azure: "M9.2 1 4.7 4.9 1 11.4h3.3L9.2 1Zm.6.9L7.9 7.1l3.6 4.6L4.5 13H15L9.8 1.9Z",
} as const;

export type Provider = keyof typeof PATHS;

// The pull-request detail's rule: "github", "gitlab" and "bitbucket" by name, Azure DevOps else.
export const providerOfWord = (word: string): Provider =>
  word === "github" || word === "gitlab" || word === "bitbucket" ? word : "azure";

export function ProviderMark({ provider, ...props }: { provider: Provider } & SVGProps<SVGSVGElement>) {
  return (
    <svg viewBox="0 0 16 16" width={16} height={16} fill="currentColor" aria-hidden="true" focusable="false" {...props}>
      <path d={PATHS[provider]} />
    </svg>
  );
}
