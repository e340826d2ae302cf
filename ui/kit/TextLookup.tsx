// The text lookup the root provides: the "en-US" catalogue.
import { createContext, useContext, type ReactNode } from "react";
import { translate, type Translate } from "../text";

const TextContext = createContext<Translate>(translate);

export function TextProvider({ children }: { children: ReactNode }) {
  return <TextContext.Provider value={translate}>{children}</TextContext.Provider>;
}

export const useText = (): Translate => useContext(TextContext);
