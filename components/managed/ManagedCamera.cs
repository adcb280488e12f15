namespace OrvixManaged
{
    public class ManagedCamera : ManagedCameraBase
    {
        public ManagedCamera()
        {
        }
    }
}
