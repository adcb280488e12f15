namespace OrvixManaged
{
    /// <summary>
    /// The host destroyed the camera object the wrapper was bound to. A kind of loss, so that
    /// whoever handles a lost camera handles this too; unlike a lost device it never comes back.
    /// </summary>
    public class CameraGoneException : CameraLostException
    {
        public CameraGoneException() : base("camera: the camera object was destroyed")
        {
        }
    }
}
