// The root component: the application shell and nothing else.
import { AppLayout } from "./components/AppLayout";

export function App() {
  return <AppLayout />;
}

export default App;
