// Catches a drawing failure anywhere below it, logs it with both stacks, and shows its screen.
import { Component, type ErrorInfo, type ReactNode } from "react";

export function renderFailureLines(error: unknown, componentStack: string | null | undefined): string[] {
  const head = error instanceof Error
    ? `[vantorel] the shell failed to render; the local Git engine is not implicated: ${error.name}: ${error.message}`
    : `[vantorel] the shell failed to render; the local Git engine is not implicated: non-Error thrown: ${String(error)}`;
  const stack = error instanceof Error && error.stack ? error.stack : "(no stack)";
  const components = componentStack ? `components: ${componentStack}` : "(no component stack)";
  return [head, stack, components];
}

interface Props {
  fallback: ReactNode;
  children: ReactNode;
  log?: Pick<Console, "error">;
}

export class ErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    (this.props.log ?? console).error(renderFailureLines(error, info.componentStack).join("\n"));
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
